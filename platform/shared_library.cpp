/*
 * Wraps dlopen and dlsym, turning a null result into an exception that carries dlerror's text.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace
{

std::string LoadError()
{
    // dlerror returns null when nothing has failed since its last call, and a std::string can't be
    // made from null.
    const char *error = dlerror();
    return error ? error : "unknown error";
}

} // namespace

TSharedLibrary::TSharedLibrary(const std::string &soname)
    : soname_(soname), handle_(dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_)
        throw std::runtime_error("The library " + soname_ + " could not be loaded (" + LoadError() +
                                 ").");
}

void *TSharedLibrary::Symbol(const char *name) const
{
    void *symbol = dlsym(handle_, name);
    if (!symbol)
        throw std::runtime_error("The library " + soname_ + " has no " + name + " (" + LoadError() +
                                 ").");
    return symbol;
}
