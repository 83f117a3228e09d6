#include <cstdio>

int main()
{
    std::fprintf(stderr, "kalimbre-cli: aucune commande\n");
    return 2;
}
