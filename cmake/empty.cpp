// Source of a library whose folder has no source file yet.
