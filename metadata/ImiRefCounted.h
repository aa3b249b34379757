// Root of the library's shared objects: an intrusive, atomic reference
// count and a static class record per class, which gives the library its own
// run-time type tests (IsKindOf and exact-class tests by record address).
#pragma once

#include <atomic>

#include <cstdint>
#include <utility>

namespace ZEVUza {

struct CImiClassInfo {
    const char* name;          // "ZEVUza::" and the class name
    const CImiClassInfo* base; // record of the base class; null for the root
};

// Declares the class record and the GetClassInfo override of a class.
#define IMI_DECLARE_CLASS()                                                                                            \
public:                                                                                                                \
    static const ::ZEVUza::CImiClassInfo s_classInfo;                                                                  \
    const ::ZEVUza::CImiClassInfo* GetClassInfo() const override                                                       \
    {                                                                                                                  \
        return &s_classInfo;                                                                                           \
    }

// Defines the class record of `cls` with base class `base` (both unqualified
// names inside namespace ZEVUza).
#define IMI_IMPLEMENT_CLASS(cls, base)                                                                                 \
    const ::ZEVUza::CImiClassInfo cls::s_classInfo = {"ZEVUza::" #cls, &base::s_classInfo};

class CImiRefCounted {
public:
    static const CImiClassInfo s_classInfo;

    CImiRefCounted() = default;
    CImiRefCounted(const CImiRefCounted&) : m_refCount(0) {}
    CImiRefCounted& operator=(const CImiRefCounted&) { return *this; }

    virtual const CImiClassInfo* GetClassInfo() const { return &s_classInfo; }
    virtual ~CImiRefCounted() = default;

    // True when `record` is this object's own class record or one of its ancestors'.
    bool IsKindOf(const CImiClassInfo* record) const
    {
        for (const CImiClassInfo* r = GetClassInfo(); r != nullptr; r = r->base) {
            if (r == record) {
                return true;
            }
        }
        return false;
    }

    // Exact-class test: true when the object's most derived class is T.
    template <class T>
    bool IsExactly() const
    {
        return GetClassInfo() == &T::s_classInfo;
    }

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the object is deleted when the count reaches 0.
    // A count that goes below 0 (never held) deletes nothing.
    void ReleaseRef()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    std::int32_t RefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    // Atomic: objects shared read-only between the batch workers (the tag
    // registry's nodes) are held and let go from several threads.
    std::atomic<std::int32_t> m_refCount{0};
};

// Smart pointer that owns one reference of a CImiRefCounted object while not null.
template <class T>
class CImiPtr {
public:
    CImiPtr() = default;
    CImiPtr(std::nullptr_t) {}
    CImiPtr(T* p) { Assign(p); }
    CImiPtr(const CImiPtr& other) { Assign(other.m_p); }
    CImiPtr(CImiPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    CImiPtr(const CImiPtr<U>& other)
    {
        Assign(other.Get());
    }
    ~CImiPtr() { Release(); }

    T* operator=(T* p)
    {
        Assign(p);
        return m_p;
    }
    T* operator=(const CImiPtr& other)
    {
        Assign(other.m_p);
        return m_p;
    }
    T* operator=(CImiPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = m_p;
            m_p = std::exchange(other.m_p, nullptr);
            if (old != nullptr) {
                old->ReleaseRef();
            }
        }
        return m_p;
    }

    // Drops the held reference and makes the pointer null.
    void Release()
    {
        T* old = std::exchange(m_p, nullptr);
        if (old != nullptr) {
            old->ReleaseRef();
        }
    }

    T* Get() const { return m_p; }
    operator T*() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    void Assign(T* p)
    {
        // Add the new reference before dropping the old one, so assigning
        // the object already held keeps it alive.
        if (p != nullptr) {
            p->AddRef();
        }
        T* old = m_p;
        m_p = p;
        if (old != nullptr) {
            old->ReleaseRef();
        }
    }

    T* m_p = nullptr;
};

// Exact-class test of a possibly null object.
template <class T>
bool IsExactClass(const CImiRefCounted* object)
{
    return object != nullptr && object->GetClassInfo() == &T::s_classInfo;
}

} // namespace ZEVUza
