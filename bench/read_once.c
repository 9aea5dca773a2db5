/* The least a program can do with the installer's payload: read the file once into memory.
   Its peak memory is the reference of bench/install.sh. Usage: read_once <file> */
#include <windows.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return 1;
  char* buffer = malloc((size_t)size.QuadPart);
  if (!buffer) return 1;
  DWORD got = 0;
  size_t done = 0;
  while (done < (size_t)size.QuadPart &&
         ReadFile(file, buffer + done, (DWORD)((size_t)size.QuadPart - done), &got, NULL) && got) {
    done += got;
  }
  unsigned sum = 0;
  for (size_t i = 0; i < done; i += 4096) sum += (unsigned char)buffer[i];
  CloseHandle(file);
  return sum == 0xFFFFFFFFu ? 2 : 0;
}
