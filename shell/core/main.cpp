#include "shell/core/shell_main.h"

int main() { return ShellMain(); }
