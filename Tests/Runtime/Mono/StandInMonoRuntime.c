/* Stands for the Mono runtime: a library with the runtime's file name and nothing of
   its functions. */
int quarn_stand_in_runtime(void)
{
    return 1;
}
