#pragma once
// A program-wide service object that start-up creates explicitly, in a fixed order,
// and destroys in reverse, instead of relying on static initialisation order.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

template <class T>
class Global {
public:
    constexpr explicit Global(const char* name) : m_name(name) {}
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    template <class... Args>
    T& Create(Args&&... args) {
        m_object = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_object;
    }
    void Destroy() { m_object.reset(); }

    bool Exists() const { return m_object != nullptr; }
    T* Get() const { return m_object.get(); }
    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }

private:
    T* Checked() const {
        if (!m_object) {
            std::fprintf(stderr, "global object %s used before it was created\n", m_name);
            std::abort();
        }
        return m_object.get();
    }

    const char* m_name;
    std::unique_ptr<T> m_object;
};
