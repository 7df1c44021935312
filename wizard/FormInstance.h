#pragma once

#include <stdexcept>
#include <utility>

// The one global instance of a window, made the first time anything uses it: a run that
// never reaches a window never pays for its controls. Every use (-> or as a pointer)
// makes the window if it isn't there yet; Existing() looks without making it.
template <typename Form> class TFormInstance
{
  public:
    Form *Get()
    {
        if (!form_) {
            // A window whose construction reached for itself would otherwise recurse.
            if (making_)
                throw std::logic_error("a window was used while it was being made");
            making_ = true;
            try {
                form_ = new Form;
            } catch (...) {
                making_ = false;
                throw;
            }
            making_ = false;
        }
        return form_;
    }
    Form *operator->() { return Get(); }
    operator Form *() { return Get(); }

    Form *Existing() const { return form_; }

    void Destroy() { delete std::exchange(form_, nullptr); }

  private:
    Form *form_ = nullptr;
    bool making_ = false;
};
