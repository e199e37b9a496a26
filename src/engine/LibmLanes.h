#pragma once

// The C library's float expf, exp2f, sinf, tanhf and roundf over a block of floats, in lanes:
// each value has exactly the bits the library call returns for it.
//
// This system's libm (glibc on x86-64) builds these three routines twice and picks one when it
// loads: a variant compiled with fused multiply-add where the CPU has FMA and AVX2 (GCC fused
// some a * b + c there, which rounds differently), else a plain SSE2 one. The lanes follow
// whichever variant the library runs, found by what the library returns for a few arguments on
// which the two differ: the plain lanes on every CPU, the fused ones only in the newer code
// tw::isa::dispatch runs (which has FMA). Anywhere else (fused library, baseline code; an
// unknown library) and for arguments outside the routines' main path, the library is called.

namespace tw::libm
{

enum class Variant
{
    library,   // the library's routines are not the ones cloned here: call them
    plain,     // the SSE2 build
    fused,     // the FMA build
};

// What the library runs, found once when the program loads.
Variant detected() noexcept;

// What the calls below run now: the detected variant, or the library while the dispatcher runs
// the baseline code and the library the fused variant.
Variant running() noexcept;

// y[i] = std::exp (x[i]), std::exp2 (x[i]), std::sin (x[i]) for i < n, bit for bit. x and y
// may be the same array.
void exp (const float* x, float* y, int n) noexcept;
void exp2 (const float* x, float* y, int n) noexcept;
void sin (const float* x, float* y, int n) noexcept;

// For tests: the lanes of one variant (plain or fused) whatever the library runs; the fused ones
// are slow in the baseline code (a call per fused operation) but give the same bits.
void exp (Variant v, const float* x, float* y, int n) noexcept;
void exp2 (Variant v, const float* x, float* y, int n) noexcept;
void sin (Variant v, const float* x, float* y, int n) noexcept;

// y[i] = std::tanh (x[i]) for i < n, bit for bit. The library builds tanhf (and the expm1f it
// calls) once, the same code on every CPU, so the lanes serve both code levels alike. Where the
// library's tanhf is not the routine cloned here (found when the program loads, by what it
// returns for a few arguments), it is called. x and y may be the same array.
void tanh (const float* x, float* y, int n) noexcept;

// Whether tanh() above runs the lanes (false: it calls the library).
bool tanhInLanes() noexcept;

// For tests: the lanes whatever the library's tanhf is.
void tanhLanes (const float* x, float* y, int n) noexcept;

// y[i] = std::round (x[i]) (halves away from zero) for i < n: exact, so every library agrees.
void round (const float* x, float* y, int n) noexcept;

} // namespace tw::libm
