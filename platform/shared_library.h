#pragma once

#include <stdexcept>
#include <string>

// A shared library opened by its soname when a program first needs it, for libraries that
// only some jobs use and that would otherwise be loaded at every start. Never closed: what it
// made may live until the program ends.
class TSharedLibrary
{
  public:
    // Throws std::runtime_error saying which library could not be loaded, and why.
    explicit TSharedLibrary(const std::string &soname);

    // Sets function to the library's entry point of that name; throws std::runtime_error
    // when the library has none.
    template <typename TFunction> void Resolve(const char *name, TFunction &function) const
    {
        function = reinterpret_cast<TFunction>(Symbol(name));
    }

  private:
    void *Symbol(const char *name) const;

    std::string soname_;
    void *handle_;
};
