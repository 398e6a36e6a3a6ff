#pragma once
// A provider's struct is set by one install of the program, which runs the
// fills of the units answering its entries. A test of one unit runs that
// unit's fill alone, over the entries the struct has (the test main puts the
// struct back after every test).

namespace zeltest {

template <class T>
void ApplyFill(void (*Fill)(T&), const T& (*Get)(), void (*Set)(const T&)) {
    T services = Get();
    Fill(services);
    Set(services);
}

}  // namespace zeltest
