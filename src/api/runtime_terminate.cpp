// The library's own copy of libstdc++'s default terminate handler, linked in
// place of the runtime's. That one prints the type of the uncaught exception
// to stderr before it aborts, and for the type's name it drags the runtime's
// whole symbol demangler and the printf it uses (about 75 KB) into the DLL. No
// exception leaves an export and the library starts no threads of its own,
// so std::terminate is reached only through a fault in the runtime itself,
// and a library's stderr is seldom anyone's console: this one aborts at
// once. std::set_terminate by the application still replaces it.
//
// The trap: setting another handler is not enough, since std::set_terminate
// and the initial value of the handler variable both name the verbose
// handler, so the linker takes it whatever is installed at run time. A
// definition of that very function here satisfies both references, and the
// runtime's object that defines it (vterminate.o) is then never linked.

#include <cstdlib>
#include <exception>

#if defined(__GLIBCXX__) && defined(__MINGW32__)

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

#endif  // __GLIBCXX__ && __MINGW32__
