// The gridmoor program.
#include <cstdio>

int main() {
    std::fprintf(stderr, "Gridmoor: the application shell is not built yet\n");
    return 1;
}
