#pragma once

// Every record the access service and the front ends pass around, with their
// operations, JSON forms and digests.

#include "service/access_report.h"
#include "service/account_ref.h"
#include "service/credential.h"
#include "service/credential_json.h"
#include "service/digest.h"
#include "service/grant.h"
#include "service/grant_id.h"
#include "service/grant_spec.h"
#include "service/issue_result.h"
#include "service/managed_account.h"
#include "service/names.h"
#include "service/operator_info.h"
#include "service/options.h"
#include "service/ownership.h"
#include "service/record_json.h"
#include "service/rfc3339.h"
