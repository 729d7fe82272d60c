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
    static T* Live() { return static_cast<T*>(live); }

protected:
    // Kept as the base: T is not yet constructed here, so it cannot be cast to T yet.
    Singleton() { live = this; }
    ~Singleton() { live = nullptr; }

private:
    static inline Singleton* live = nullptr;
};

}  // namespace tuk
