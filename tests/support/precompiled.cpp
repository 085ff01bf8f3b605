// The precompiled test headers are built with this program, which does nothing.
int main() {
  return 0;
}
