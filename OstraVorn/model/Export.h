// What other code may reach of libOstraVorn. The library is compiled with every symbol
// hidden; VORN_EXPORT marks its interface, and VORN_INTERNAL keeps hidden what would
// otherwise follow an exported class it is declared in or an exported type it is made of. A
// host includes the same declarations, and on ELF the attribute means the same on both sides.
#pragma once

// The GNU spelling, as it also fits an explicit instantiation.
#define VORN_EXPORT __attribute__((visibility("default")))
#define VORN_INTERNAL __attribute__((visibility("hidden")))
