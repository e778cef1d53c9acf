/* A library whose debugging information the build moves into a separate
   file, for the symbol engine's search-path test. */
int split_symbols_function(int value)
{
    return value * 7 + 2;
}
