/* Tells whether this host runs the build's programs: prints one line naming the build's
   architecture. scripts/arches.sh runs it with a time-out before it tests a build. */
#include <stdio.h>

int main(void)
{
#if defined(_WIN64)
    puts("vemo-arch-probe x86_64");
#else
    puts("vemo-arch-probe i686");
#endif
    return 0;
}
