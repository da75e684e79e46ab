/* Preloaded into programs under test: libraries stay mapped until exit, so
   LeakSanitizer can name (and suppress) what system libraries still hold
   when SDL unloads them. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
