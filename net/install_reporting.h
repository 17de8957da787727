// Reports to the reporting service: the start of an installation and its
// outcome. Results are for the record only; the install job ignores them.
#pragma once

#include <string>

// Posts soft=marrowtide&system=<system>&lang=en to /install_start, the value
// byte for byte. Returns 0 when the reply's code is "0", 1 otherwise; a body
// that would not fit its 256-byte buffer is not sent (result 1).
int ReportInstallStart(std::string system);

// Posts soft=marrowtide&status=..&tm=..&system=..&error=..&lang=en to
// /install_end, every value byte for byte. Returns 0 when the reply's code is
// "0", 1 otherwise; a body that would not fit its 1024-byte buffer is not sent
// (result 1).
int ReportInstallEnd(int status, const std::string& error, int seconds, std::string system);
