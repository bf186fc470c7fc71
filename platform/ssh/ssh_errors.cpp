#include "platform/ssh/ssh_errors.h"

// The key function: one type_info for the whole program, so that dynamic_cast finds the kind anywhere.
SshError::~SshError() = default;
