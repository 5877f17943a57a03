// Preloaded into the tests of the ThreadSanitizer build. Debian's Qt is not built with the
// sanitizer, and its QMutex, QSemaphore and event queue wait on futexes, which the sanitizer
// cannot see: every object handed to another thread through a queued call or a queued signal
// would be reported as a race. This library tells the sanitizer about exactly those
// hand-overs, so that what it still reports is a real race:
//   - QMetaObject::invokeMethod with a functor: the poster's writes happen before the call,
//     and a blocking call's writes happen before the caller goes on;
//   - a signal delivered through a queued connection made with a functor or member pointer:
//     the emitter's writes happen before the slot runs.
// Everything else (Qt's own threads, connections Qt makes internally) stays as it is.
#include <QMetaObject>
#include <QObject>

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

extern "C" {
void __tsan_acquire(void* address) __attribute__((weak));
void __tsan_release(void* address) __attribute__((weak));
void AnnotateIgnoreSyncBegin(const char* file, int line) __attribute__((weak));
void AnnotateIgnoreSyncEnd(const char* file, int line) __attribute__((weak));
}

namespace {

using ImplFn = void (*)(int which, QtPrivate::QSlotObjectBase* slot, QObject* receiver,
                        void** arguments, bool* result);

// QSlotObjectBase keeps its function pointer private: its layout is a reference count and
// the pointer.
struct SlotObjectLayout {
    QAtomicInt ref;
    ImplFn impl;
};
static_assert(sizeof(SlotObjectLayout) == sizeof(QtPrivate::QSlotObjectBase));

enum SlotOperation { Destroy = 0, Call = 1 };

void acquire(const void* address) {
    if (__tsan_acquire && address)
        __tsan_acquire(const_cast<void*>(address));
}

void release(const void* address) {
    if (__tsan_release && address)
        __tsan_release(const_cast<void*>(address));
}

struct Wrapped {
    ImplFn original;
    const QObject* sender; // of a signal connection; null for invokeMethod
};

// The table's own lock must not order anything for the sanitizer.
class WrappedSlots {
public:
    void add(QtPrivate::QSlotObjectBase* slot, Wrapped wrapped) {
        Unordered guard(m_mutex);
        m_slots[slot] = wrapped;
    }
    Wrapped find(QtPrivate::QSlotObjectBase* slot, bool erase) {
        Unordered guard(m_mutex);
        const auto found = m_slots.find(slot);
        const Wrapped wrapped = found->second;
        if (erase)
            m_slots.erase(found);
        return wrapped;
    }

private:
    // Holds the table's lock with the sanitizer's view of synchronisation switched off.
    class Unordered {
    public:
        explicit Unordered(std::mutex& mutex)
            : m_mutex(mutex) {
            if (AnnotateIgnoreSyncBegin)
                AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
            m_mutex.lock();
        }
        ~Unordered() {
            m_mutex.unlock();
            if (AnnotateIgnoreSyncEnd)
                AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
        }

    private:
        std::mutex& m_mutex;
    };
    std::mutex m_mutex;
    std::unordered_map<QtPrivate::QSlotObjectBase*, Wrapped> m_slots;
};

WrappedSlots& wrappedSlots() {
    static auto* table = new WrappedSlots; // never destroyed: slots outlive static destruction
    return *table;
}

void trampoline(int which, QtPrivate::QSlotObjectBase* slot, QObject* receiver, void** arguments,
                bool* result) {
    const Wrapped wrapped = wrappedSlots().find(slot, which == Destroy);
    if (which == Call) {
        acquire(slot);
        acquire(wrapped.sender);
        wrapped.original(which, slot, receiver, arguments, result);
        release(slot);
        release(receiver);
        return;
    }
    if (which == Destroy)
        acquire(slot);
    wrapped.original(which, slot, receiver, arguments, result);
}

void wrap(QtPrivate::QSlotObjectBase* slot, const QObject* sender) {
    auto* layout = reinterpret_cast<SlotObjectLayout*>(slot);
    if (!slot || layout->impl == trampoline)
        return;
    wrappedSlots().add(slot, {layout->impl, sender});
    layout->impl = trampoline;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
    using Real = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Real real = next<Real>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
        "ConnectionTypeEPv");
    wrap(slot, nullptr);
    release(slot);
    const bool invoked = real(object, slot, type, ret);
    if (type == Qt::BlockingQueuedConnection)
        acquire(object); // the call has run by now
    return invoked;
}

QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal,
                                             const QObject* receiver, void** slotPointer,
                                             QtPrivate::QSlotObjectBase* slot,
                                             Qt::ConnectionType type, const int* types,
                                             const QMetaObject* senderMetaObject) {
    using Real = QMetaObject::Connection (*)(const QObject*, void**, const QObject*, void**,
                                             QtPrivate::QSlotObjectBase*, Qt::ConnectionType,
                                             const int*, const QMetaObject*);
    static const Real real =
        next<Real>("_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14"
                   "ConnectionTypeEPKiPK11QMetaObject");
    wrap(slot, sender);
    return real(sender, signal, receiver, slotPointer, slot, type, types, senderMetaObject);
}

void QMetaObject::activate(QObject* sender, const QMetaObject* metaObject, int localSignalIndex,
                           void** arguments) {
    using Real = void (*)(QObject*, const QMetaObject*, int, void**);
    static const Real real = next<Real>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    release(sender);
    real(sender, metaObject, localSignalIndex, arguments);
}
