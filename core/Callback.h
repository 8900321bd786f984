// CMemberCallback: the one {object, member function} record behind every callback of the system
// (event listeners, timer callbacks, entry-field and button callbacks, reply handlers).
#pragma once

#include <cstring>
#include <type_traits>

// A record of an object and one of its member functions taking an Arg* and returning nothing.
// The object is kept as a pointer to the class that declares the function, so records made
// through different pointer types of one object (the derived class, a second base) compare
// equal. Two records are equal when both parts are; a record is called only when both parts
// are set.
template <class Arg>
class CMemberCallback
{
public:
    // {NULL, NULL}: no callback.
    CMemberCallback() = default;

    // Obj is the class of the pointer at hand; C, deduced from the member function pointer, is
    // the class that declares the function (&Derived::OnEvent names Base when Base declares it).
    template <class Obj, class C>
        requires std::is_convertible_v<Obj*, C*>
    CMemberCallback(Obj* object, void (C::*function)(Arg*))
        : m_object(static_cast<void*>(static_cast<C*>(object)))
    {
        using Function = void (C::*)(Arg*);
        static_assert(sizeof(Function) == sizeof(m_function), "member function pointers differ in size");
        if (function) {
            std::memcpy(m_function, &function, sizeof(Function));
            m_kind = &s_kind<C>;
        }
    }

    bool IsSet() const { return m_object && m_kind; }
    // The object as the record holds it (a pointer to the declaring class).
    const void* GetObject() const { return m_object; }

    // Calls the function on the object; nothing unless both are set.
    void Call(Arg* arg) const
    {
        if (IsSet())
            m_kind->invoke(m_object, m_function, arg);
    }
    void operator()(Arg* arg) const { Call(arg); }

    friend bool operator==(const CMemberCallback& a, const CMemberCallback& b)
    {
        if (a.m_object != b.m_object || a.m_kind != b.m_kind)
            return false;
        return !a.m_kind || a.m_kind->equal(a.m_function, b.m_function);
    }

private:
    struct Generic;
    using Storage = unsigned char[sizeof(void (Generic::*)(Arg*))];

    // What the record needs to know of the declaring class: one table per class.
    struct Kind
    {
        void (*invoke)(void* object, const Storage& function, Arg* arg);
        bool (*equal)(const Storage& a, const Storage& b);
    };

    template <class C>
    static void Invoke(void* object, const Storage& storage, Arg* arg)
    {
        void (C::*function)(Arg*);
        std::memcpy(&function, storage, sizeof function);
        (static_cast<C*>(object)->*function)(arg);
    }

    template <class C>
    static bool Equal(const Storage& a, const Storage& b)
    {
        void (C::*fa)(Arg*);
        void (C::*fb)(Arg*);
        std::memcpy(&fa, a, sizeof fa);
        std::memcpy(&fb, b, sizeof fb);
        return fa == fb;
    }

    template <class C>
    static constexpr Kind s_kind{&Invoke<C>, &Equal<C>};

    void* m_object = nullptr;
    const Kind* m_kind = nullptr;  // NULL while no function is set
    alignas(void*) Storage m_function = {};
};
