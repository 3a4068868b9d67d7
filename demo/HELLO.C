#include <stdio.h>

int main(void)
{
    printf("Hello from DOS\n");
    return 0;
}
