/* A 32-bit driver library for the 64-bit build to refuse: its header says
 * 32-bit, which the utility reads before loading it.  It has the driver's
 * first function only; it is never loaded. */
#if defined(_WIN32)
#define KXL32_EXPORT __declspec(dllexport)
#else
#define KXL32_EXPORT __attribute__((visibility("default")))
#endif

KXL32_EXPORT int KXL_init(int mode, int reserved) {
    return mode + reserved - 1;
}
