// The floor the door's start-up is measured against: a C++ hello built with the door's own flags.
// It greets the caller and waits for a line, as the door waits at its menu, so that its peak
// memory is read at the same point.
#include <iostream>
#include <string>

int main() {
  std::cout << "Hello, caller\n" << std::flush;
  std::string key;
  std::getline(std::cin, key);
}
