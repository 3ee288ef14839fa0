// The program's entry point: the application object, its two windows, the run.
#include "StartUp.h"
#include "forms/application.h"

namespace {

void prepareProcess(int, char**, char**)
{
    forms::PrepareProcess();
}

// Runs before the libraries' own start-up code: the earliest the program can run anything.
[[gnu::used, gnu::section(".preinit_array")]] void (*const preinit)(int, char**, char**) = prepareProcess;

}  // namespace

int main()
{
    forms::Application application;
    StartUp();
    Application->Run();
    return 0;
}
