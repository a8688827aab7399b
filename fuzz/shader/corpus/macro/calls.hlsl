#define D(x) x x
#define APPLY(f, x) f(x)
#define CAT(a, b) a##b
#define V(...) __VA_ARGS__
float4 x = APPLY(D, CAT(D, 1)) + V(1, 2);
#if D(1)
#endif
