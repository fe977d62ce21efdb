#pragma once

// Every record the access service and the front ends pass around, with their
// operations, JSON forms and digests.

#include "service/encoding/credential_json.h"
#include "service/encoding/digest.h"
#include "service/encoding/record_json.h"
#include "service/operator_info.h"
#include "service/records/access_report.h"
#include "service/records/account_names.h"
#include "service/records/account_ref.h"
#include "service/records/credential.h"
#include "service/records/duration.h"
#include "service/records/grant.h"
#include "service/records/grant_id.h"
#include "service/records/grant_spec.h"
#include "service/records/issue_result.h"
#include "service/records/managed_account.h"
#include "service/records/options.h"
#include "service/records/ownership.h"
#include "service/records/rfc3339.h"
#include "service/records/validate_name.h"
