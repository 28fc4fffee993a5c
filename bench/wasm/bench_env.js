// The benchmark's scene from the generated assets built into it, as STREET_BENCH_ASSETS gives them natively.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.STREET_BENCH_ASSETS = '/assets';
  if (typeof process != 'undefined' && process.env.STREET_BENCH_MIN_TIME) {
    ENV.STREET_BENCH_MIN_TIME = process.env.STREET_BENCH_MIN_TIME;
  }
});
