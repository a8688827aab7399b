/*
 * Hands the process arguments to keMain and returns its status unchanged.
 */
#include "main/KeMain.h"

int main(int argc, char** argv)
{
    return keMain(argc, argv);
}
