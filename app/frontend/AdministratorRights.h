// Whether the user runs the installer with administrator rights, for the
// settings' administrator requirement. The test asks the system's access
// check whether the thread's token (the process's token when the thread has
// none) passes a security descriptor that admits the Administrators group
// alone, so that a token whose Administrators membership is deny-only (a
// filtered or restricted token) counts as no administrator.
#pragma once

// True for an administrator, and also when the system cannot tell (no
// token, no access check: the systems without security).
bool IsUserAdministrator();
