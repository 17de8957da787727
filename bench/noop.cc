// The start-up of a Windows program under Wine, for the benchmark to show
// beside the figures that time whole processes (the installer's measuring
// programs, curl.exe, bsdtar.exe): a console program, like them, that does
// nothing. What `wine noop.exe` takes is in every one of those figures.
int main() { return 0; }
