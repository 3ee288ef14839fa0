// The program's entry point: the application object, its two windows, the run.
#include "StartUp.h"
#include "forms/application.h"

int main()
{
    forms::Application application;
    StartUp();
    Application->Run();
    return 0;
}
