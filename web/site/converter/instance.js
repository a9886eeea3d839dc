// An instance of the converter from a module compiled once, for each worker
// to run its own: compiling the .wasm again in every worker would cost each
// of them the time and memory of the compilation.

// Resolves to the module's instance; extras are further module settings.
function instantiateConverter(compiled, extras = {}) {
  return new Promise((resolve, reject) => {
    createTesseraModule({
      ...extras,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), reject);
        return {};
      },
    }).then(resolve, reject);
  });
}
