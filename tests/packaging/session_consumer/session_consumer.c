/* kiv_session_consumer: an application in C that links the import library
 * of an installed package and runs one session against the platform beside
 * it: ClientInit, every command with the values the reference platform
 * answers, ClientUninit.
 *
 * It needs no C runtime and no Windows SDK: the three kernel32 functions it
 * uses are declared here. MinGW builds start it at main; builds without a C
 * runtime at start (lld-link /entry:start).
 *
 * Exit code: 0 when every call gave the expected result, else the number of
 * the first check that failed. */
#include "kivclient.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

static void Say(const char* text) {
  unsigned long size = 0;
  unsigned long written = 0;
  while (text[size] != '\0') ++size;
  WriteFile(GetStdHandle((unsigned long)-11 /* standard output */), text, size, &written, 0);
}

static void SayHex(uint32_t value) {
  char text[11];
  int i;
  text[0] = '0';
  text[1] = 'x';
  for (i = 0; i < 8; ++i) text[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
  text[10] = '\0';
  Say(text);
}

/* 0 when ok, else number after saying what failed with the result got. */
static int Check(int number, int ok, const char* what, KIVRESULT result) {
  if (ok) return 0;
  Say("check failed: ");
  Say(what);
  Say(" gave ");
  SayHex((uint32_t)result);
  Say("\n");
  return number;
}

static int RunSession(void) {
  int32_t alive = 0;
  int32_t sum = 0;
  int32_t difference = 0;
  int32_t value2 = -1;
  int32_t value4 = -2;
  int32_t value6 = -3;
  KIVRESULT result = ClientInit();
  int failed = Check(1, result == CLIENT_S_OK, "ClientInit", result);
  if (!failed) {
    result = ClientIsPlatformAlive(&alive);
    failed = Check(2, result == CLIENT_S_OK && alive == 1, "ClientIsPlatformAlive (alive must be 1)", result);
  }
  if (!failed) {
    result = ClientCommand1(7, 5, &sum, &difference);
    failed = Check(3, result == CLIENT_S_OK && sum == 12 && difference == 2, "ClientCommand1(7, 5) (12 and 2)", result);
  }
  if (!failed) {
    /* Commands 2, 4 and 6 all give the session value of this ClientInit. */
    result = ClientCommand2(&value2);
    failed = Check(4, result == CLIENT_S_OK, "ClientCommand2", result);
    if (!failed) {
      result = ClientCommand4(&value4);
      failed = Check(5, result == CLIENT_S_OK && value4 == value2, "ClientCommand4 (the value of command 2)", result);
    }
    if (!failed) {
      result = ClientCommand6(&value6);
      failed = Check(6, result == CLIENT_S_OK && value6 == value2, "ClientCommand6 (the value of command 2)", result);
    }
  }
  if (!failed) {
    result = ClientCommand3();
    failed = Check(7, result == CLIENT_S_OK, "ClientCommand3", result);
  }
  if (!failed) {
    result = ClientCommand5();
    failed = Check(8, result == CLIENT_S_OK, "ClientCommand5", result);
  }
  if (!failed) {
    result = ClientCommand7();
    failed = Check(9, result == CLIENT_S_OK, "ClientCommand7", result);
  }
  result = ClientUninit();
  if (!failed) failed = Check(10, result == CLIENT_S_OK, "ClientUninit", result);
  if (!failed) Say("consumer: a session through the import library gave every expected answer\n");
  return failed;
}

int main(void) { return RunSession(); }

void start(void) { ExitProcess((unsigned int)RunSession()); }
