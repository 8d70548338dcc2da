// Links one component and does nothing: its loaded libraries are the check.
int main() { return 0; }
