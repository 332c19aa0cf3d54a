 select * from V_PERFINANCE order by FDate 
