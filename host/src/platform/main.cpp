#include "platform/gtk/application_main.hpp"

// Arguments are not read: the program has no options of its own.
int main() { velm::applicationMain(); }
