// A stand-in for a reg.exe planted beside a program: prints a MachineGuid line that the real
// reg.exe never would, so a test can tell which of the two ran.
#include <cstdio>

int main() {
  std::fputs("    MachineGuid    REG_SZ    PLANTED\r\n", stdout);
  return 0;
}
