#pragma once
// Changes a registered services struct for a test: the edit works on a copy
// and registers it again when it goes out of scope (for a temporary: at the
// end of the statement).
//     TServicesEdit(TransportServices, SetTransportServices)->GetMaxUndo = [] { return 3; };

template <class T>
class TServicesEdit {
public:
    TServicesEdit(const T& (*Get)(), void (*Set)(const T&)) : FServices(Get()), FSet(Set) {}
    ~TServicesEdit() { FSet(FServices); }
    TServicesEdit(const TServicesEdit&) = delete;
    TServicesEdit& operator=(const TServicesEdit&) = delete;
    T* operator->() { return &FServices; }
    T& operator*() { return FServices; }

private:
    T FServices;
    void (*FSet)(const T&);
};
