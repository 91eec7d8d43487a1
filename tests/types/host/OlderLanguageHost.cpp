// A host compiled in an older language mode than the library's: the one header it includes
// must stop it with one line that names the language needed. The load tests compile it with
// -std=c++17 and read what the compiler says.
#include <OstraVorn/OstraVorn.h>

int main() { return 0; }
