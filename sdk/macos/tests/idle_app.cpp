// A program that waits until it is told to end: stands in for an application in the workspace tests.

#include <unistd.h>

int main() {
    for (;;) pause();
}
