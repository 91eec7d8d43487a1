// Declares the model's schema to the introspection reactor, once per process, and only
// while the reactor is ready: a call that finds it not ready changes nothing and is not
// remembered. Every accessor that makes a descriptor calls it, and so does the load, so
// all its attempts fall within the load.
#pragma once

namespace Vorn {

// A function of this library alone: hidden from the libraries that load it.
[[gnu::visibility("hidden")]] void kynInitVornOstra();

}  // namespace Vorn
