// Forcible termination of running programs by the name of their executable,
// so that their files are no longer locked when the install folder is cleared.
#pragma once

#include <string>

// Terminates (exit code -1) every process of one snapshot of the system whose
// executable file name contains the part of pattern after its last backslash,
// ignoring the case of A-Z; the calling process is skipped. A process that
// refuses termination is retried once with SeDebugPrivilege enabled, which is
// restored right afterwards. Does not wait for the processes to end. True once
// the walk ran (whatever was terminated); false only for a pattern whose file
// name is empty, which would match every process and so terminates nothing.
bool KillProcessByName(const std::string& pattern);
