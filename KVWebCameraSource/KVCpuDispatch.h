// The CPU's vector features, and row loops built twice (plain and for AVX2) with the build for
// this CPU chosen at the first call through a function pointer. Not an ifunc (target_clones): its
// resolver runs while the program is relocated, before a sanitizer's runtime is up.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define KV_X86 1
#endif

namespace kvcpu {

#if KV_X86
// The CPU model is read here too, for callers that run before the compiler runtime's constructor.
inline bool HasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
inline bool HasAvx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}
// AVX2 on a CPU that runs it at full width. The first Zen cores split each 256-bit operation in
// two and cross lanes slowly, so that a 128-bit row that moves data rather than computing on it
// is as fast there or faster.
inline bool HasFullWidthAvx2() {
  static const bool has = HasAvx2() && !__builtin_cpu_is("znver1");
  return has;
}
#endif

// Row<Body>::Run calls Body, a row loop marked KV_ROW_BODY, in its build for this CPU.
template <auto Body>
struct Row;

template <typename... Args, void (*Body)(Args...)>
struct Row<Body> {
  static void Run(Args... args) {
    static void (*const pick)(Args...) = Pick();
    pick(args...);
  }

 private:
  static void Plain(Args... args) { Body(args...); }
#if KV_X86
  __attribute__((target("avx2"))) static void Avx2(Args... args) {
    Body(args...);
  }
  static auto Pick() {
    return HasAvx2() ? &Avx2 : &Plain;
  }
#else
  static auto Pick() {
    return &Plain;
  }
#endif
};

}  // namespace kvcpu

// Each build of a row loop compiles its own copy of the body for its instruction set.
#define KV_ROW_BODY __attribute__((always_inline)) inline
