// Another program holding a file open: opens the file with the share mode given (a number, 0
// for none), says "held" on its standard output and keeps the file until its standard input
// closes. Used by the file write's tests on Windows.
//
//   velm-file-holder <path> <share mode>
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const DWORD share = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  const HANDLE file =
      CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char ignored[64];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) && read > 0) {
  }
  CloseHandle(file);
  return 0;
}
