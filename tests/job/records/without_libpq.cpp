// Preloaded to stand for a machine without libpq: any attempt to open it fails.
#include <cstring>
#include <dlfcn.h>

extern "C" void *dlopen(const char *file, int mode)
{
    using TDlopen = void *(*)(const char *, int);
    static const auto next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libpq"))
        return nullptr;
    return next(file, mode);
}
