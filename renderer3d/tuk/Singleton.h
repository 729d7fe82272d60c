// tuk::Singleton<T>: one static instance of T, made on the first Instance() and destroyed
// when the library is unloaded (or the program ends). Not for objects that need a chosen
// order of destruction: Live() lets a destructor see whether another singleton still exists.
#pragma once

#include <boost/noncopyable.hpp>

namespace tuk {

template <class T>
class Singleton : private boost::noncopyable {
public:
    // Any thread; the first call makes the instance.
    static T& Instance() {
        static T instance;
        return instance;
    }

    // The instance while it exists, else null (before the first Instance() and after its
    // destruction). For destructors and the window procedure, which must not revive it.
    static T* Live() { return live ? static_cast<T*>(live) : nullptr; }

protected:
    // The base is made before T and undone after it: it keeps itself, not yet (or no
    // longer) a T, and Live() converts only when asked.
    Singleton() { live = this; }
    ~Singleton() { live = nullptr; }

private:
    static inline Singleton* live = nullptr;
};

}  // namespace tuk
