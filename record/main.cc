// ktr620record [options] RUN...
int main() {
    return 3;
}
