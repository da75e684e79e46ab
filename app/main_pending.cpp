// The entry point of a partial build, made while the libraries the window
// needs are not all part of it yet.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "lumra: this build does not contain the window yet\n");
    return 1;
}
